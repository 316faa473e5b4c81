// Placeholder entry point until the launch steps are in place: it launches nothing.
int main() {
    return 1;
}
