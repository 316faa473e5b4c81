package dev.ostrel.maven;

import java.io.IOException;
import java.io.Reader;

/**
 * Lines of a stream, each cut to a limit: a line without an end holds no more than the limit in
 * memory. Line ends are \n, with a \r before it dropped.
 */
final class LineReader {
    private final Reader reader;
    private final int limit;
    private final char[] buffer = new char[8192];
    private int position;
    private int end;

    LineReader(Reader reader, int limit) {
        this.reader = reader;
        this.limit = limit;
    }

    /** The next line, cut to the limit with " [cut]" after it, or null at the end of the stream. */
    String next() throws IOException {
        StringBuilder line = new StringBuilder();
        boolean cut = false;
        boolean any = false;
        while (true) {
            if (position == end) {
                end = reader.read(buffer, 0, buffer.length);
                position = 0;
                if (end <= 0) {
                    end = 0;
                    return any ? finish(line, cut) : null;
                }
            }
            any = true;
            char c = buffer[position++];
            if (c == '\n') {
                return finish(line, cut);
            }
            if (line.length() < limit) {
                line.append(c);
            } else {
                cut = true;
            }
        }
    }

    private static String finish(StringBuilder line, boolean cut) {
        int length = line.length();
        if (length > 0 && line.charAt(length - 1) == '\r' && !cut) {
            line.setLength(length - 1);
        }
        return cut ? line.append(" [cut]").toString() : line.toString();
    }
}
