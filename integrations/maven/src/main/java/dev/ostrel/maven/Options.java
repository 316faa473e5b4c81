package dev.ostrel.maven;

import java.io.File;
import java.util.ArrayList;
import java.util.List;

/**
 * The arguments of an ostrel command, each option with its value in one argument
 * (--name=VALUE), so that a value that begins with '-' is never read as an option. Unset values
 * (null, false, an empty list) give no argument.
 */
final class Options {
    private final List<String> arguments = new ArrayList<>();

    void add(String option, Object value) {
        if (value != null) {
            arguments.add(option + "=" + (value instanceof File ? ((File) value).getPath() : value));
        }
    }

    void addEach(String option, List<?> values) {
        if (values != null) {
            for (Object value : values) {
                add(option, value);
            }
        }
    }

    void flag(String option, boolean set) {
        if (set) {
            arguments.add(option);
        }
    }

    void positional(Object value) {
        arguments.add(value instanceof File ? ((File) value).getPath() : value.toString());
    }

    List<String> list() {
        return arguments;
    }
}
