package org.vornakorvel.test;

// The file-utility class: records what it was asked to write or remove.
public class HostFiles {
    public static String name, payload, bucket, kind, removedPath;
    public static boolean removedFlag = true;
    public static boolean removeAnswer = true;

    public static boolean removeDirectory(String path, boolean flag) {
        removedPath = path;
        removedFlag = flag;
        return removeAnswer;
    }

    public static void saveToFile(String n, String p, String b, String k) {
        name = n;
        payload = p;
        bucket = b;
        kind = k;
    }

    // The text the test sends, written here in UTF-16 escapes so that it does not depend on the
    // conversion under test: an accent, a playing card outside the BMP, a NUL, Arabic.
    public static final String EXPECTED_NAME = "baraja/\u00e9\uD83C\uDCA1\u0000x\u0627.png";

    public static boolean nameArrivedIntact() {
        return EXPECTED_NAME.equals(name);
    }
}
