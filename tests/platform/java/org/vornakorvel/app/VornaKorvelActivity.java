package org.vornakorvel.app;

import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.Arrays;
import java.util.Comparator;

// Stands in for the host activity under its real name, with its native methods, so that the
// library the host loads can be loaded here and its registrations tried.
public class VornaKorvelActivity {
    public static native void onHRewarded();
    public static native void onHRewardedLoaded();
    public static native void onHConsent(String choice);

    // Loads the library, then calls every native method of this class. Answers "name;" for each
    // one that ran and "name:unlinked;" for each that the library left unregistered.
    public static String loadAndCallNatives(String library) throws ReflectiveOperationException {
        System.load(library);
        Method[] methods = VornaKorvelActivity.class.getDeclaredMethods();
        Arrays.sort(methods, Comparator.comparing(Method::getName));
        StringBuilder out = new StringBuilder();
        for (Method m : methods) {
            if (!Modifier.isNative(m.getModifiers())) continue;
            try {
                // A text argument gets an answer the library accepts.
                Object[] args = new Object[m.getParameterCount()];
                Arrays.fill(args, "NON_PERSONALIZED");
                m.invoke(null, args);
                out.append(m.getName()).append(';');
            } catch (java.lang.reflect.InvocationTargetException e) {
                if (!(e.getCause() instanceof UnsatisfiedLinkError)) throw e;
                out.append(m.getName()).append(":unlinked;");
            }
        }
        return out.toString();
    }
}
