package org.vornakorvel.app;

import android.app.Activity;
import android.content.ActivityNotFoundException;
import android.content.Context;
import android.content.Intent;
import android.net.ConnectivityManager;
import android.net.Network;
import android.net.NetworkCapabilities;
import android.net.Uri;
import android.os.Bundle;

import com.google.android.gms.ads.AdError;
import com.google.android.gms.ads.AdRequest;
import com.google.android.gms.ads.FullScreenContentCallback;
import com.google.android.gms.ads.LoadAdError;
import com.google.android.gms.ads.MobileAds;
import com.google.android.gms.ads.interstitial.InterstitialAd;
import com.google.android.gms.ads.interstitial.InterstitialAdLoadCallback;
import com.google.android.gms.ads.rewarded.RewardedAd;
import com.google.android.gms.ads.rewarded.RewardedAdLoadCallback;
import com.google.android.gms.common.ConnectionResult;
import com.google.android.gms.common.GoogleApiAvailability;
import com.google.android.ump.ConsentInformation;
import com.google.android.ump.ConsentRequestParameters;
import com.google.android.ump.UserMessagingPlatform;

import java.util.Locale;

import org.libsdl.app.SDLActivity;

// The game's host activity. SDL's activity gives the window, the input and the audio and runs the
// game's SDL_main; this class adds what the game asks of its host through JNI (the methods below,
// looked up by name and signature from the native library) and serves the ads with the Mobile Ads
// SDK for Java. Its ad-network key names the host's own network, so the game sends every ad to
// showHInterstitial and showHRewardedVideo, and hears back through onHRewarded and
// onHRewardedLoaded.
public class VornaKorvelActivity extends SDLActivity {
    private static volatile VornaKorvelActivity sActivity;

    private InterstitialAd interstitial;
    private RewardedAd rewarded;
    private volatile boolean rewardedReady;

    // The native methods the library registers in JNI_OnLoad. Called on any thread.
    public static native void onHRewarded();
    public static native void onHRewardedLoaded();
    public static native void onHConsent(String choice);

    @Override
    protected String[] getLibraries() {
        // SDL first; the game last, which is also where SDL looks for SDL_main.
        return new String[] {"SDL2", "vornakorvel"};
    }

    @Override
    protected void onCreate(Bundle savedInstanceState) {
        sActivity = this;
        VornaKorvelFileUtils.setWritableFolder(getWritablePath());
        super.onCreate(savedInstanceState);
        MobileAds.initialize(this, status -> {
            loadInterstitial();
            loadRewarded();
        });
    }

    @Override
    protected void onDestroy() {
        if (sActivity == this) sActivity = null;
        super.onDestroy();
    }

    // Static answers.

    public static Activity getActivity() {
        return sActivity;
    }

    public static String getAdsNetworkKey() {
        return "h_ads_network";
    }

    public static boolean isDebugMode() {
        return BuildConfig.DEBUG;
    }

    public static int getRewardTime() {
        return BuildConfig.REWARD_TIME_SECONDS;
    }

    public static boolean isConnected() {
        VornaKorvelActivity a = sActivity;
        if (a == null) return false;
        ConnectivityManager cm = a.getSystemService(ConnectivityManager.class);
        if (cm == null) return false;
        Network network = cm.getActiveNetwork();
        NetworkCapabilities caps = network == null ? null : cm.getNetworkCapabilities(network);
        return caps != null && caps.hasCapability(NetworkCapabilities.NET_CAPABILITY_INTERNET);
    }

    // The folder the game writes (its store and extracted resources), ending with '/'.
    public static String getWritablePath() {
        VornaKorvelActivity a = sActivity;
        return a == null ? "" : a.getFilesDir().getAbsolutePath() + "/";
    }

    // The device's language as a BCP 47 tag ("fr-FR").
    public static String getLanguage() {
        return Locale.getDefault().toLanguageTag();
    }

    public static void rateGame() {
        VornaKorvelActivity a = sActivity;
        if (a == null) return;
        a.runOnUiThread(() -> {
            String id = a.getPackageName();
            try {
                a.startActivity(new Intent(Intent.ACTION_VIEW, Uri.parse("market://details?id=" + id)));
            } catch (ActivityNotFoundException e) {
                a.startActivity(new Intent(Intent.ACTION_VIEW,
                        Uri.parse("https://play.google.com/store/apps/details?id=" + id)));
            }
        });
    }

    public static void consent() {
        VornaKorvelActivity a = sActivity;
        if (a == null) return;
        a.runOnUiThread(() -> {
            ConsentRequestParameters params = new ConsentRequestParameters.Builder().build();
            UserMessagingPlatform.getConsentInformation(a).requestConsentInfoUpdate(a, params,
                    () -> UserMessagingPlatform.loadAndShowConsentFormIfRequired(a,
                            error -> reportConsent(a)),
                    error -> {});
        });
    }

    // Tells the game what the player chose, which it keeps under CONSENT_NPA in its own store and
    // reads for every ad request. Personalised ads need consent to purposes 3 and 4 of the IAB
    // framework (building a profile, and choosing ads by it), which the form stores in the default
    // shared preferences; where no consent is required they are allowed. Nothing is reported while
    // the answer is still unknown.
    private static void reportConsent(Activity a) {
        int status = UserMessagingPlatform.getConsentInformation(a).getConsentStatus();
        if (status == ConsentInformation.ConsentStatus.NOT_REQUIRED) {
            onHConsent("PERSONALIZED");
        } else if (status == ConsentInformation.ConsentStatus.OBTAINED) {
            String purposes = a.getSharedPreferences(a.getPackageName() + "_preferences",
                    Context.MODE_PRIVATE).getString("IABTCF_PurposeConsents", "");
            onHConsent(consentChoice(purposes));
        }
    }

    static String consentChoice(String purposeConsents) {
        boolean personal = purposeConsents != null && purposeConsents.length() >= 4
                && purposeConsents.charAt(2) == '1' && purposeConsents.charAt(3) == '1';
        return personal ? "PERSONALIZED" : "NON_PERSONALIZED";
    }

    // Answers of the running activity.

    public boolean isRewardEnabled() {
        return true;
    }

    public boolean isGooglePlayServicesAvailable() {
        return GoogleApiAvailability.getInstance().isGooglePlayServicesAvailable(this)
                == ConnectionResult.SUCCESS;
    }

    public boolean isRewardVideoLoaded() {
        return rewardedReady;
    }

    public void showHInterstitial() {
        runOnUiThread(() -> {
            if (interstitial != null) interstitial.show(this);
        });
    }

    public void showHRewardedVideo() {
        runOnUiThread(() -> {
            if (rewarded == null) return;
            rewardedReady = false;
            rewarded.show(this, reward -> onHRewarded());
        });
    }

    public void rewardAdIsNotShowing() {}

    // No banner covers the table.
    public boolean stepBackForBannerAd() {
        return false;
    }

    // The ads.

    private void loadInterstitial() {
        InterstitialAd.load(this, getString(R.string.interstitial_unit), new AdRequest.Builder().build(),
                new InterstitialAdLoadCallback() {
                    @Override
                    public void onAdLoaded(InterstitialAd ad) {
                        interstitial = ad;
                        ad.setFullScreenContentCallback(new FullScreenContentCallback() {
                            @Override
                            public void onAdDismissedFullScreenContent() {
                                interstitial = null;
                                loadInterstitial();
                            }

                            @Override
                            public void onAdFailedToShowFullScreenContent(AdError error) {
                                interstitial = null;
                                loadInterstitial();
                            }
                        });
                    }

                    @Override
                    public void onAdFailedToLoad(LoadAdError error) {
                        interstitial = null;
                    }
                });
    }

    private void loadRewarded() {
        RewardedAd.load(this, getString(R.string.rewarded_unit), new AdRequest.Builder().build(),
                new RewardedAdLoadCallback() {
                    @Override
                    public void onAdLoaded(RewardedAd ad) {
                        rewarded = ad;
                        ad.setFullScreenContentCallback(new FullScreenContentCallback() {
                            @Override
                            public void onAdDismissedFullScreenContent() {
                                rewarded = null;
                                loadRewarded();
                            }
                        });
                        rewardedReady = true;
                        onHRewardedLoaded();
                    }

                    @Override
                    public void onAdFailedToLoad(LoadAdError error) {
                        rewarded = null;
                        rewardedReady = false;
                    }
                });
    }
}
