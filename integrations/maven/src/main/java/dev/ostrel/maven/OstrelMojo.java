package dev.ostrel.maven;

import java.io.File;
import java.util.ArrayList;
import java.util.List;
import org.apache.maven.plugin.AbstractMojo;
import org.apache.maven.plugin.MojoExecutionException;
import org.apache.maven.plugin.MojoFailureException;
import org.apache.maven.plugins.annotations.Parameter;
import org.apache.maven.project.MavenProject;

/**
 * What every goal shares: finding ostrel, skipping, and running one of its commands with the
 * project's directory as the working directory, its output on Maven's log.
 */
abstract class OstrelMojo extends AbstractMojo {
    /** The ostrel executable; default: OSTREL from the environment, else ostrel on PATH. */
    @Parameter(property = "ostrel.executable")
    private File ostrelExecutable;

    /** Skips the goal. */
    @Parameter(property = "ostrel.skip", defaultValue = "false")
    private boolean skip;

    @Parameter(defaultValue = "${project}", readonly = true, required = true)
    protected MavenProject project;

    /** The ostrel command that the goal runs: "bundle" or "package". */
    protected abstract String command();

    /** The command's arguments, after its name. Throws when the configuration cannot be run. */
    protected abstract List<String> arguments() throws MojoFailureException;

    @Override
    public final void execute() throws MojoExecutionException, MojoFailureException {
        if (skip) {
            getLog().info("ostrel " + command() + ": skipped (ostrel.skip)");
            return;
        }
        File tool = ToolLocation.find(ostrelExecutable, System.getenv("OSTREL"), System.getenv("PATH"));
        List<String> argv = new ArrayList<>();
        argv.add(tool.getPath());
        argv.add(command());
        argv.addAll(arguments());
        ToolRun.run(argv, project.getBasedir(), "ostrel " + command() + ":", getLog());
    }
}
