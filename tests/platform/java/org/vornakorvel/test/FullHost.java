package org.vornakorvel.test;

// A host activity with every method the game calls. Answers are static fields the test sets;
// every call is noted in order.
public class FullHost {
    public static FullHost activity = new FullHost();
    public static boolean rewardEnabled, playServices, debugMode, connected, videoLoaded, bannerStep;
    public static String networkKey = "h_ads_network";
    public static int rewardTime = 600;
    public static String writablePath = "/data/data/org.vornakorvel.app/files/", language = "fr-FR";
    private static final StringBuilder calls = new StringBuilder();

    private static synchronized void note(String name) {
        calls.append(name).append(';');
    }

    public static synchronized String takeCalls() {
        String s = calls.toString();
        calls.setLength(0);
        return s;
    }

    public static Object getActivity() {
        note("getActivity");
        return activity;
    }

    public boolean isRewardEnabled() { note("isRewardEnabled"); return rewardEnabled; }
    public boolean isGooglePlayServicesAvailable() { note("isGooglePlayServicesAvailable"); return playServices; }
    public static String getAdsNetworkKey() { note("getAdsNetworkKey"); return networkKey; }
    public static boolean isDebugMode() { note("isDebugMode"); return debugMode; }
    public static int getRewardTime() { note("getRewardTime"); return rewardTime; }
    public static boolean isConnected() { note("isConnected"); return connected; }
    public boolean isRewardVideoLoaded() { note("isRewardVideoLoaded"); return videoLoaded; }
    public void showHInterstitial() { note("showHInterstitial"); }
    public void showHRewardedVideo() { note("showHRewardedVideo"); }
    public void rewardAdIsNotShowing() { note("rewardAdIsNotShowing"); }
    public boolean stepBackForBannerAd() { note("stepBackForBannerAd"); return bannerStep; }
    public static String getWritablePath() { note("getWritablePath"); return writablePath; }
    public static String getLanguage() { note("getLanguage"); return language; }
    public static void rateGame() { note("rateGame"); }
    public static void consent() { note("consent"); }

    public static native void onHRewarded();
    public static native void onHRewardedLoaded();
    public static native void onHConsent(String choice);

    // Calls both native methods from several Java threads at once.
    public static void fireNatives(int threads, final int times) throws InterruptedException {
        Thread[] all = new Thread[threads];
        for (int t = 0; t < threads; ++t) {
            all[t] = new Thread(() -> {
                for (int i = 0; i < times; ++i) {
                    onHRewarded();
                    onHRewardedLoaded();
                }
            });
        }
        for (Thread t : all) t.start();
        for (Thread t : all) t.join();
    }
}
