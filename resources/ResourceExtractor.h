#pragma once
// Resource extraction: at first start, and whenever the stored resource version differs from
// the built-in one or the marker of the device's bucket is missing, empties W + "Resources" and
// has the host write every picture of the bucket, every sound and every font, and the marker
// "dot.png" last. W is the engine's writable path.
//
// Each written file is checked (present, with its decoded size) before the marker is written;
// a file that did not arrive leaves the marker out, so the next start extracts again instead of
// keeping a broken resource set.

#include <functional>
#include <map>
#include <string>

// What extraction is given by the start-up: the device's picture bucket ("res480", "res1024",
// "res2048") and the host's two calls that empty the resource folder and write one file.
struct ExtractionSetup {
    std::string bucket;
    std::function<void(const std::string& path)> removeDirectory;
    std::function<void(const std::string& name, const std::string& payload,
                       const std::string& bucket, const std::string& kind)>
        saveFile;
};

class ResourceExtractor {
  public:
    static constexpr int kResourceVersion = 15;

    // The bucket and host calls every later call uses; the start-up sets them before the first
    // extraction or repair. Without them nothing is written.
    static void configure(ExtractionSetup setup);

    // The first call runs the extraction to completion; every call sets dataSynched.
    static ResourceExtractor* getInstance();
    void initInstance();
    bool isUpgradable();
    // Writes every entry of `table` in ascending name order with the kind word; false when any
    // file is not in place afterwards.
    bool saveFiles(const std::map<std::string, std::string>& table, const std::string& kind);

    // Writes one picture of the bucket, sound or font again from its table, for a file that could
    // not be loaded (missing, truncated, damaged), with one warning line. `name` is the relative
    // name or the full path under the resource directory; false for a name no table holds.
    static bool repairFile(const std::string& name);
    // The marker's path for the configured bucket.
    static std::string markerPath();
    // The marker picture as Base64 (a 547-byte 1 x 1 white PNG).
    static const char* markerPayload();

    static ResourceExtractor* pinstance;
    static bool dataSynched;

  private:
    static bool saveOne(const std::string& name, const std::string& payload,
                        const std::string& kind);
    // Files of this extraction that were not in place afterwards, and the first of them.
    int missing_ = 0;
    std::string firstMissing_;
};
