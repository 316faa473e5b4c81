// A loadable library that lacks JLI_Launch, for the launcher's look-up failure.

extern "C" __attribute__((visibility("default"))) int NotJliLaunch() {
    return 0;
}
