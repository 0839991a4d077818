#include "resources/ResourceExtractor.h"

#include <sys/stat.h>

#include "engine/core/Base64.h"
#include "engine/core/Director.h"
#include "engine/core/FileUtils.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Log.h"
#include "engine/core/ResourceFiles.h"
#include "resources/FontTable.h"
#include "resources/PictureTable1024.h"
#include "resources/PictureTable2048.h"
#include "resources/PictureTable480.h"
#include "resources/SoundTable.h"

ResourceExtractor* ResourceExtractor::pinstance = nullptr;
bool ResourceExtractor::dataSynched = false;

namespace {

ExtractionSetup& setup() {
    static ExtractionSetup current;
    return current;
}

const char kVersionKey[] = "resver";

// Made by tools/make_marker_png.py.
const char kMarker[] =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAA1GlDQ1BzUkdCLWxpa2UAAHjaY2BgfJCXn5fKJMDA"
    "kJtXUhTk7qQQERmlwP6EgREIwSAxubiAAS/4dg2i9rIuA+mAMyW1OBlIfwDilPKSghIGBsYQIFukCOgQIDsDxE6H"
    "sGtA7CQIewJYTUiQM5C9BMgWSIewt4DYSRD2ERA7uaAIZOYVIJsHahcIcJRlKxQD/ctAbQAKP/RwQYjlA91q8Y2B"
    "gbkfIZY0jYFhezsDg8QdhJjKIgYG/mYGhm3nk0uLyqBGMzIZMzAQ4pekVpSAOM7OBgwAPHY8tK2xu8UAAAAJcEhZ"
    "cwAACxMAAAsTAQCanBgAAAAHdElNRQfkAQEAAADE3b3hAAAAynRFWHRDb21tZW50AHJlc291cmNlIG1hcmtlciBy"
    "ZXNvdXJjZSBtYXJrZXIgcmVzb3VyY2UgbWFya2VyIHJlc291cmNlIG1hcmtlciByZXNvdXJjZSBtYXJrZXIgcmVz"
    "b3VyY2UgbWFya2VyIHJlc291cmNlIG1hcmtlciByZXNvdXJjZSBtYXJrZXIgcmVzb3VyY2UgbWFya2VyIHJlc291"
    "cmNlIG1hcmtlciByZXNvdXJjZSBtYXJrZXIgcmVzb3VyY2UgbWFya2VyIHJlrKvZzgAAAAxJREFUeNpj+P//PwAF"
    "/gL+MxKVFAAAAABJRU5ErkJggg==";

std::string writablePath() {
    return engine::FileUtils::getInstance()->getWritablePath();
}

const std::string& bucket() {
    return setup().bucket;
}

// The image table of the bucket: exactly "res480" or "res1024", anything else the largest.
const std::map<std::string, std::string>& imageEntries() {
    if (bucket() == "res480") return PictureTable480::getInstance()->entries;
    if (bucket() == "res1024") return PictureTable1024::getInstance()->entries;
    return PictureTable2048::getInstance()->entries;
}

bool imageHolds(const std::string& name) {
    if (bucket() == "res480") return PictureTable480::holds(name);
    if (bucket() == "res1024") return PictureTable1024::holds(name);
    return PictureTable2048::holds(name);
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The marker where extraction writes it, relative to the working directory when the writable
// path is relative: never through the resource search paths, which would miss it there.
bool markerInPlace(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void ResourceExtractor::configure(ExtractionSetup s) {
    setup() = std::move(s);
}

ResourceExtractor* ResourceExtractor::getInstance() {
    if (pinstance == nullptr) {
        pinstance = new ResourceExtractor();
        pinstance->initInstance();
    }
    dataSynched = true;
    return pinstance;
}

const char* ResourceExtractor::markerPayload() {
    return kMarker;
}

std::string ResourceExtractor::markerPath() {
    return writablePath() + "Resources/" + bucket() + "/dot.png";
}

bool ResourceExtractor::isUpgradable() {
    engine::KeyValueStore* store = engine::Director::getInstance()->getStore();
    // A store that cannot be read cannot keep the version either: the marker alone decides, so
    // that such a store does not cost a full extraction at every start.
    if (!store->readsSavedValues()) return !markerInPlace(markerPath());
    if (store->getIntegerForKey(kVersionKey, 0) == kResourceVersion) {
        return !markerInPlace(markerPath());
    }
    // Stored before any file is written: an extraction cut short leaves no marker, and the
    // version alone does not vouch for the files.
    store->setIntegerForKey(kVersionKey, kResourceVersion);
    return true;
}

void ResourceExtractor::initInstance() {
    if (!isUpgradable()) {
        engine::logDebug("resources: version %d in place for %s", kResourceVersion,
                         bucket().c_str());
        return;
    }
    const std::string root = writablePath() + "Resources";
    engine::logInfo("resources: extracting version %d for %s into %s", kResourceVersion,
                    bucket().c_str(), root.c_str());
    if (setup().removeDirectory) setup().removeDirectory(root);

    bool complete = saveFiles(imageEntries(), "resolution");
    engine::logDebug("resources: pictures written");
    complete = saveFiles(SoundTable::getInstance()->entries, "snd") && complete;
    engine::logDebug("resources: sounds written");
    complete = saveFiles(FontTable::getInstance()->entries, "font") && complete;
    engine::logDebug("resources: fonts written");
    // The host may write through its own means (JNI): lookups that missed look again.
    engine::FileUtils::getInstance()->noteFilesWritten();

    if (!complete) {
        engine::log(
            "resources: not every file was written (%d missing, the first %s); the next "
            "start extracts again",
            missing_, firstMissing_.c_str());
        return;
    }
    if (saveOne("dot.png", kMarker, "resolution")) {
        engine::logDebug("resources: marker written");
    } else {
        engine::log("resources: the marker was not written; the next start extracts again");
    }
}

bool ResourceExtractor::saveFiles(const std::map<std::string, std::string>& table,
                                  const std::string& kind) {
    bool all = true;
    for (const auto& [name, payload] : table) {
        if (saveOne(name, payload, kind)) continue;
        all = false;
        if (missing_++ == 0) firstMissing_ = name;
    }
    return all;
}

bool ResourceExtractor::saveOne(const std::string& name, const std::string& payload,
                                const std::string& kind) {
    if (setup().saveFile) setup().saveFile(name, payload, bucket(), kind);
    // The host reports nothing back: look for the file where it must be, with its full size.
    const std::string path = engine::resourceFilePath(writablePath(), name, bucket(), kind);
    struct stat st {};
    const bool ok = !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                    static_cast<std::size_t>(st.st_size) == engine::base64DecodedSize(payload);
    if (!ok) engine::logDebug("resources: %s (%s) is not in place", name.c_str(), kind.c_str());
    return ok;
}

bool ResourceExtractor::repairFile(const std::string& nameOrPath) {
    const std::string root = writablePath() + "Resources/";
    const std::string pictures = root + bucket() + "/";
    std::string name = nameOrPath;
    if (startsWith(name, pictures)) {
        name.erase(0, pictures.size());
    } else if (startsWith(name, root)) {
        name.erase(0, root.size());
    } else if (engine::FileUtils::isAbsolutePath(name)) {
        return false;  // not one of ours
    }
    if (!engine::isSafeRelativeName(name)) return false;
    // A table is opened only when its index has the name: a name no table holds (a font the
    // system was asked for) costs no table.
    using Entries = const std::map<std::string, std::string>& (*)();
    const struct {
        bool holds;
        Entries entries;
        const char* kind;
    } tables[] = {
        {imageHolds(name), &imageEntries, "resolution"},
        {SoundTable::holds(name),
         []() -> const std::map<std::string, std::string>& {
             return SoundTable::getInstance()->entries;
         },
         "snd"},
        {FontTable::holds(name),
         []() -> const std::map<std::string, std::string>& {
             return FontTable::getInstance()->entries;
         },
         "font"},
    };
    for (const auto& table : tables) {
        if (!table.holds) continue;
        const auto& entries = table.entries();
        const char* kind = table.kind;
        const auto it = entries.find(name);
        if (it == entries.end()) continue;
        const bool written = saveOne(name, it->second, kind);
        if (written)
            engine::logWarning(
                "resources: %s could not be loaded; written again from the program's copy",
                name.c_str());
        return written;
    }
    return false;
}
