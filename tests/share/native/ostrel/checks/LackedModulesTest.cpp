// Classes of JDK modules that a run did not find, from its output and from the JVM's log of the
// exceptions it threw, in the layouts that releases 17 and 25 write.
#include "checks/LackedModules.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

tool::JdkModules jdk() {
    return tool::JdkModules::parse(
        "module java.base\npackage java.lang\npackage java.lang.invoke\npackage java.util\n"
        "package jdk.internal.loader\npackage sun.security.jca\n"
        "module java.sql\nrequires java.logging\npackage java.sql\n"
        "module java.logging\npackage java.util.logging\n"
        "module java.scripting\npackage javax.script\n"
        "module jdk.crypto.cryptoki\npackage sun.security.pkcs11\nend\n");
}

/// A log entry of release 17 for an exception passing through one method of a class.
Strings frame17(const std::string& exception, const std::string& message,
                const std::string& owner) {
    // One string for each line of the log, since readLogLine takes a line at a time. The exception
    // and its message stand in the first line, the class it passes through in the second, so
    // neither line is enough to decide on.
    return {"[0.138s][info][exceptions] Exception <a '" + exception +
                "'{0x000000069ec42bc8}: " + message + ">",
            " thrown in interpreter method <{method} {0x00007fc03c0e3848} 'loadClass' "
            "'(Ljava/lang/String;Z)Ljava/lang/Class;' in '" +
                owner + "'>",
            " at bci 19 for thread 0x00007fc074017dc0 (main)"};
}

/// The same in release 25's layout, which decorates each line after the first.
Strings frame25(const std::string& exception, const std::string& message,
                const std::string& owner) {
    // The first line is as in frame17. The later ones start with a blank decoration in brackets,
    // which the reader has to get past before it finds "thrown in" and the owner.
    return {"[0.045s][info][exceptions] Exception <a '" + exception +
                "'{0x000000069ec42bc8}: " + message + ">",
            "[                        ]  thrown in interpreter method <{method} "
            "{0x00007fdeb402acb0} 'main' '([Ljava/lang/String;)V' in '" +
                owner + "'>",
            "[                        ]  at bci 2 for thread 0x00007fdeb402acb0 (main)"};
}

// Puts entries one after another as a run would log them. The order of the parts is kept, and
// cases rely on it: an exception passes through the JDK's loader before it reaches app/Main, and
// modules are expected in the order found.
Strings joined(std::vector<Strings> parts) {
    Strings all;
    for (const Strings& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

} // namespace

// Each case gives its text to a new LackedModules and compares what that finds. A class is
// expected when a JDK module outside the runtime holds it and the exception got as far as a class
// that is not the JDK's. A lookup that stays within JDK frames gives nothing.
TEST(LackedModules, ClassesOfModulesTheRuntimeLacksThatTheRunDidNotFind) {
    // Written with slashes, as the log names the exception's class; the results give its simple
    // name, ClassNotFoundException.
    const std::string cnfe = "java/lang/ClassNotFoundException";
    const struct {
        const char* what;
        // What the run printed, read as a whole. A case fills either this or log and leaves the
        // other empty, so a find can be traced to one of the two readers.
        std::string output;
        Strings log;
        // Expected finds as "module: class (error)", the class name with dots even where the text
        // has java/sql/DriverManager. Empty when nothing may be reported.
        Strings found;
    } cases[] = {
        {"a class loaded by name, in the application's main method",
         "",
         joined({frame17(cnfe, "java.sql.DriverManager", "jdk/internal/loader/BuiltinClassLoader"),
                 frame17(cnfe, "java.sql.DriverManager", "java/lang/Class"),
                 frame17(cnfe, "java.sql.DriverManager", "app/Main")}),
         {"java.sql: java.sql.DriverManager (ClassNotFoundException)"}},
        {"release 25's layout, a class of the unnamed package throwing it on",
         "",
         frame25(cnfe, "java.sql.DriverManager", "Main"),
         {"java.sql: java.sql.DriverManager (ClassNotFoundException)"}},
        {"the JDK's own look for a provider it does without, caught within the JDK",
         "",
         joined({frame25(cnfe, "sun.security.pkcs11.SunPKCS11",
                         "jdk/internal/loader/BuiltinClassLoader"),
                 frame25(cnfe, "sun.security.pkcs11.SunPKCS11", "sun/security/jca/ProviderConfig"),
                 frame17("java/lang/NoSuchMethodError", "app.Main.x()V", "app/Main")}),
         {}},
        {"a hidden class of the JDK is the JDK's",
         "",
         frame25(cnfe, "javax.script.ScriptEngine", "java/lang/invoke/LambdaForm$MH/0x00007f12"),
         {}},
        {"a class the runtime's modules hold, or no JDK module holds",
         "",
         joined({frame17(cnfe, "java.util.logging.Logger", "app/Main"),
                 frame17(cnfe, "org.slf4j.Logger", "app/Main"),
                 frame17(cnfe, "java.sqlx.Driver", "app/Main")}),
         {}},
        {"a class the linker did not find, the VM's line before the frames",
         "",
         {"[0.119s][info][exceptions] Exception <a 'java/lang/NoClassDefFoundError'{0x0000}: "
          "java/sql/DriverManager> (0x000000069ef89ee8) ",
          "[                        ] thrown [src/hotspot/share/classfile/systemDictionary.cpp, "
          "line 317]",
          "[0.119s][info][exceptions] Exception <a 'java/lang/NoClassDefFoundError'{0x0000}: "
          "java/sql/DriverManager>",
          "[                        ]  thrown in interpreter method <{method} {0x0} 'use' '()V' "
          "in 'app/Uses'>"},
         {"java.sql: java.sql.DriverManager (NoClassDefFoundError)"}},
        {"in compiled code, on one line",
         "",
         {"[1.5s][info][exceptions] Exception <a 'java/lang/ClassNotFoundException'{0x1}: "
          "javax.script.ScriptEngine> (0x1) thrown in compiled method <{method} {0x2} 'find' "
          "'()V' in 'app/Engines'> at PC 0x3 for thread 0x4"},
         {"java.scripting: javax.script.ScriptEngine (ClassNotFoundException)"}},
        {"each module once, in the order found",
         "",
         joined({frame17(cnfe, "javax.script.ScriptEngine", "app/Main"),
                 frame17(cnfe, "java.sql.Driver", "app/Main"),
                 frame17(cnfe, "java.sql.DriverManager", "app/Main")}),
         {"java.scripting: javax.script.ScriptEngine (ClassNotFoundException)",
          "java.sql: java.sql.Driver (ClassNotFoundException)"}},
        {"printed: an uncaught exception and its cause",
         "Exception in thread \"main\" java.lang.NoClassDefFoundError: java/sql/DriverManager\n"
         "\tat Uses.use(Uses.java:2)\n"
         "Caused by: java.lang.ClassNotFoundException: java.sql.DriverManager\n"
         "\tat java.base/jdk.internal.loader.BuiltinClassLoader.loadClass(BuiltinClassLoader."
         "java:580)\n",
         {},
         {"java.sql: java.sql.DriverManager (NoClassDefFoundError)"}},
        {"printed: a service whose type is missing, at the end of a sentence",
         "java.util.ServiceConfigurationError: no type javax.script.ScriptEngineFactory.\n"
         "java.lang.IllegalStateException: java.sql.Driver\n",
         {},
         {"java.scripting: javax.script.ScriptEngineFactory (ServiceConfigurationError)"}},
    };
    const tool::JdkModules modules = jdk();
    for (const auto& c : cases) {
        // New for each case, so that no find is carried over to the next. The set is what the
        // runtime holds: with java.logging in it, java.util.logging.Logger gives no find, while
        // java.sql.DriverManager does.
        tool::checks::LackedModules lacked(modules, {"java.base", "java.logging"});
        lacked.readOutput(c.output);
        // The object has to remember the exception from one call to the next, until a line names
        // the frame. In the linker's case the VM's own "thrown [src/hotspot..." line comes between
        // and names no frame.
        for (const std::string& line : c.log) {
            lacked.readLogLine(line);
        }
        // Flattened to strings so that a failure prints readable text.
        Strings found;
        for (const tool::checks::LackedModule& m : lacked.found()) {
            found.push_back(m.module + ": " + m.className + " (" + m.error + ")");
        }
        // Compares order and number too: a second java.sql class reported after the first, or an
        // exception's cause reported beside it, would fail here.
        EXPECT_EQ(c.found, found) << c.what;
    }
    // The sentence shown to the user, word for word. The module comes twice, the second time
    // within the option that adds it, so both have to stay in step.
    EXPECT_EQ("did not find java.sql.DriverManager (ClassNotFoundException), of the JDK's module "
              "java.sql, which the runtime lacks: give --add-modules java.sql",
              (tool::checks::LackedModule{"java.sql", "java.sql.DriverManager",
                                          "ClassNotFoundException"})
                  .describe());
}
