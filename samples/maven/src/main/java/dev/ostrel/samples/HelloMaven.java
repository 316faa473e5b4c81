package dev.ostrel.samples;

import org.apache.commons.text.WordUtils;

/** Prints its greeting, capitalised by a library that the bundle holds, and its arguments. */
public final class HelloMaven {
    public static void main(String[] args) {
        System.out.println(WordUtils.capitalize(System.getProperty("hello.greeting", "hello")));
        for (String arg : args) {
            System.out.println("arg: " + arg);
        }
    }
}
