package org.vornakorvel.app;

import java.io.File;
import java.io.FileOutputStream;
import java.io.IOException;
import java.nio.file.Files;
import java.util.Base64;

// The file calls of the game: resource files decoded from Base64 into the writable folder, and
// the removal of a resource folder. Names are relative and must stay inside the folder. Plain
// Java, so that the native tests run it on every ABI.
public final class VornaKorvelFileUtils {
    private static volatile File sRoot;

    private VornaKorvelFileUtils() {}

    // The writable folder; the activity sets it before the game starts.
    public static void setWritableFolder(String path) {
        sRoot = path == null || path.isEmpty() ? null : new File(path);
    }

    // Removes `path` (relative to the writable folder, or absolute inside it) and everything in
    // it; true when it is gone.
    public static boolean removeDirectory(String path, boolean flag) {
        File root = writableRoot();
        if (root == null || path == null || path.isEmpty()) return false;
        File target = new File(path);
        if (!target.isAbsolute()) target = new File(root, path);
        try {
            if (!isStrictlyInside(root.getCanonicalFile(), target.getCanonicalFile())) return false;
        } catch (IOException e) {
            return false;
        }
        removeTree(target);
        return !target.exists();
    }

    // Writes Resources/<bucket>/<name> (kind "resolution") or Resources/<name> ("snd", "font").
    public static void saveToFile(String name, String payload, String bucket, String kind) {
        File root = writableRoot();
        if (root == null || !isSafeRelativeName(name)) return;
        File resources = new File(root, "Resources");
        File target;
        if ("resolution".equals(kind)) {
            if (!isSafeRelativeName(bucket) || bucket.contains("/")) return;
            target = new File(new File(resources, bucket), name);
        } else if ("snd".equals(kind) || "font".equals(kind)) {
            target = new File(resources, name);
        } else {
            return;
        }
        if (payload == null || payload.length() % 4 != 0) return;
        byte[] bytes;
        try {
            bytes = Base64.getDecoder().decode(payload);
        } catch (IllegalArgumentException e) {
            return;
        }
        File parent = target.getParentFile();
        if (parent != null) parent.mkdirs();
        File part = new File(target.getPath() + ".part");
        try (FileOutputStream out = new FileOutputStream(part)) {
            out.write(bytes);
        } catch (IOException e) {
            part.delete();
            return;
        }
        if (!part.renameTo(target)) part.delete();
    }

    private static File writableRoot() {
        return sRoot;
    }

    private static boolean isSafeRelativeName(String name) {
        if (name == null || name.isEmpty() || name.startsWith("/")) return false;
        for (String part : name.split("/", -1)) {
            if (part.isEmpty() || part.equals(".") || part.equals("..")) return false;
            if (part.indexOf('\0') >= 0 || part.indexOf('\\') >= 0) return false;
        }
        return true;
    }

    private static boolean isStrictlyInside(File root, File target) {
        for (File p = target.getParentFile(); p != null; p = p.getParentFile()) {
            if (p.equals(root)) return true;
        }
        return false;
    }

    // A symbolic link is removed itself, never followed.
    private static void removeTree(File f) {
        File[] children = f.isDirectory() && !Files.isSymbolicLink(f.toPath()) ? f.listFiles() : null;
        if (children != null) {
            for (File c : children) removeTree(c);
        }
        f.delete();
    }
}
