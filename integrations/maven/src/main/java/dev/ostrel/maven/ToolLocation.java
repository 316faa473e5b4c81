package dev.ostrel.maven;

import java.io.File;
import org.apache.maven.plugin.MojoFailureException;

/** Where the ostrel executable is: the plugin's parameter, else OSTREL, else PATH. */
final class ToolLocation {
    private ToolLocation() {}

    /**
     * The executable that the first of configured, environment and PATH names. A configured or
     * environment value that is no executable file is refused, not passed over: the user meant it.
     */
    static File find(File configured, String environment, String path) throws MojoFailureException {
        if (configured != null) {
            return executable(configured, "<ostrelExecutable> (ostrel.executable)");
        }
        if (environment != null && !environment.isEmpty()) {
            return executable(new File(environment), "OSTREL in the environment");
        }
        if (path != null) {
            for (String directory : path.split(File.pathSeparator, -1)) {
                File candidate = new File(directory.isEmpty() ? "." : directory, "ostrel");
                if (candidate.isFile() && candidate.canExecute()) {
                    return candidate;
                }
            }
        }
        throw new MojoFailureException("ostrel not found: set <ostrelExecutable> in the plugin's "
                + "configuration (or -Dostrel.executable=FILE), OSTREL in the environment, or put "
                + "ostrel on PATH");
    }

    private static File executable(File file, String source) throws MojoFailureException {
        if (!file.isFile() || !file.canExecute()) {
            throw new MojoFailureException(source + " names " + file.getPath()
                    + ", which is not an executable file: name the installed ostrel");
        }
        return file;
    }
}
