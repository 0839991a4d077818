#pragma once
// The persistent key-value store: integers, bools and strings by key, with a default on read.
// SqliteStore keeps them in one SQLite file and commits every write at once, so a value once
// written survives a crash or a killed process. Keys are bound as parameters: any text works.

#include <map>
#include <memory>
#include <string>
#include <variant>

struct sqlite3;

namespace engine {

class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;
    virtual int getIntegerForKey(const std::string& key, int defaultValue) = 0;
    virtual bool getBoolForKey(const std::string& key, bool defaultValue) = 0;
    virtual std::string getStringForKey(const std::string& key,
                                        const std::string& defaultValue) = 0;
    virtual void setIntegerForKey(const std::string& key, int value) = 0;
    virtual void setBoolForKey(const std::string& key, bool value) = 0;
    virtual void setStringForKey(const std::string& key, const std::string& value) = 0;
    virtual bool hasKey(const std::string& key) = 0;
    virtual void deleteValueForKey(const std::string& key) = 0;

    int getIntegerForKey(const std::string& key) { return getIntegerForKey(key, 0); }
    bool getBoolForKey(const std::string& key) { return getBoolForKey(key, false); }
    std::string getStringForKey(const std::string& key) { return getStringForKey(key, ""); }
};

// For tests and for running without a writable directory.
class MemoryStore : public KeyValueStore {
public:
    int getIntegerForKey(const std::string& key, int defaultValue) override;
    bool getBoolForKey(const std::string& key, bool defaultValue) override;
    std::string getStringForKey(const std::string& key, const std::string& defaultValue) override;
    void setIntegerForKey(const std::string& key, int value) override { values_[key] = value; }
    void setBoolForKey(const std::string& key, bool value) override { values_[key] = value; }
    void setStringForKey(const std::string& key, const std::string& value) override {
        values_[key] = value;
    }
    bool hasKey(const std::string& key) override { return values_.count(key) != 0; }
    void deleteValueForKey(const std::string& key) override { values_.erase(key); }

private:
    std::map<std::string, std::variant<int, bool, std::string>> values_;
};

class SqliteStore : public KeyValueStore {
public:
    // Opens (or creates) the store file. A file that cannot be opened as a store, or that fails
    // SQLite's check, is moved aside under a new name (never deleted), one line is logged, and a
    // fresh store takes its place. Falls back to memory when even that fails.
    explicit SqliteStore(std::string path);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    int getIntegerForKey(const std::string& key, int defaultValue) override;
    bool getBoolForKey(const std::string& key, bool defaultValue) override;
    std::string getStringForKey(const std::string& key, const std::string& defaultValue) override;
    void setIntegerForKey(const std::string& key, int value) override;
    void setBoolForKey(const std::string& key, bool value) override;
    void setStringForKey(const std::string& key, const std::string& value) override;
    bool hasKey(const std::string& key) override;
    void deleteValueForKey(const std::string& key) override;

    const std::string& path() const { return path_; }
    // Where a damaged file was moved at opening; empty when none was.
    const std::string& movedAsidePath() const { return movedAside_; }
    bool isPersistent() const { return db_ != nullptr; }

private:
    bool open();
    bool readText(const std::string& key, std::string& out);
    void writeText(const std::string& key, const std::string& value);

    std::string path_;
    std::string movedAside_;
    sqlite3* db_ = nullptr;
    MemoryStore fallback_;
};

}  // namespace engine
