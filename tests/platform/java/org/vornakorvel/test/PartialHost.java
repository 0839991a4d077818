package org.vornakorvel.test;

// A host activity that lacks most methods, whose activity may be missing, and whose isConnected
// throws.
public class PartialHost {
    public static PartialHost activity = null;
    private static final StringBuilder calls = new StringBuilder();

    public static synchronized String takeCalls() {
        String s = calls.toString();
        calls.setLength(0);
        return s;
    }

    public static Object getActivity() {
        calls.append("getActivity;");
        return activity;
    }

    public boolean isRewardEnabled() { calls.append("isRewardEnabled;"); return true; }
    public boolean stepBackForBannerAd() { calls.append("stepBackForBannerAd;"); return true; }
    public static String getAdsNetworkKey() { return ""; }
    public static boolean isConnected() { throw new IllegalStateException("no network service"); }
    // A getRewardTime with the wrong signature does not count.
    public static long getRewardTime() { return 900L; }
}
