/*
 * Maps a file name extension to a type identifier through a fixed table, with the empty string as
 * the answer for an extension not listed. The result steers addDocumentTypes in InfoPlist.cpp: a
 * type found here is referred to as it is, while an empty one makes the bundle export a type of
 * its own.
 */
#include "formats/DocumentType.h"

namespace tool {

std::string systemTypeOf(const std::string& extension) {
    // Types of the system's own declarations on macOS 11 and later, for the extensions that
    // applications written in Java commonly open.
    static const struct {
        // Several extensions may share one type, as "jpeg" and "jpg" both give public.jpeg, but an
        // extension listed twice would only be found at its first row.
        const char* extension;
        const char* type;
    } types[] = {
        {"bmp", "com.microsoft.bmp"},
        {"c", "public.c-source"},
        {"cc", "public.c-plus-plus-source"},
        {"cpp", "public.c-plus-plus-source"},
        {"csv", "public.comma-separated-values-text"},
        {"gif", "com.compuserve.gif"},
        {"gz", "org.gnu.gnu-zip-archive"},
        {"h", "public.c-header"},
        {"heic", "public.heic"},
        {"htm", "public.html"},
        {"html", "public.html"},
        {"icns", "com.apple.icns"},
        {"jar", "com.sun.java-archive"},
        {"java", "com.sun.java-source"},
        {"jpeg", "public.jpeg"},
        {"jpg", "public.jpeg"},
        {"js", "com.netscape.javascript-source"},
        {"json", "public.json"},
        {"mov", "com.apple.quicktime-movie"},
        {"mp3", "public.mp3"},
        {"mp4", "public.mpeg-4"},
        {"pdf", "com.adobe.pdf"},
        {"png", "public.png"},
        {"py", "public.python-script"},
        {"rtf", "public.rtf"},
        {"sh", "public.shell-script"},
        {"svg", "public.svg-image"},
        {"tar", "public.tar-archive"},
        {"text", "public.plain-text"},
        {"tif", "public.tiff"},
        {"tiff", "public.tiff"},
        {"txt", "public.plain-text"},
        {"wav", "com.microsoft.waveform-audio"},
        {"xml", "public.xml"},
        {"yaml", "public.yaml"},
        {"yml", "public.yaml"},
        {"zip", "public.zip-archive"},
    };
    // The comparison is exact, so "PNG" or ".png" finds nothing; callers pass lowercase text
    // without the period.
    for (const auto& known : types) {
        if (extension == known.extension) {
            return known.type;
        }
    }
    return std::string();
}

} // namespace tool
