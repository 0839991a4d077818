#pragma once
// The persistent key-value store: integers, bools and strings by key, with a default on read.
// SqliteStore keeps them in one SQLite file and commits every write at once, so a value once
// written survives a crash or a killed process. Keys are bound as parameters: any text works.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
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
    // False when values saved by an earlier run exist but could not be read (the file is not
    // readable): every read answers the default, which says nothing about what was saved.
    virtual bool readsSavedValues() const { return true; }

    int getIntegerForKey(const std::string& key) { return getIntegerForKey(key, 0); }
    bool getBoolForKey(const std::string& key) { return getBoolForKey(key, false); }
    std::string getStringForKey(const std::string& key) { return getStringForKey(key, ""); }

    // Changes at every write and deletion through this object, and no two stores share one: what
    // was read through a store holds while its version stays the same (unless something else
    // writes its file).
    std::uint64_t version() const { return version_; }

  protected:
    void noteChange() { version_ = nextVersion(); }

  private:
    static std::uint64_t nextVersion();
    std::uint64_t version_ = nextVersion();
};

// For tests and for running without a writable directory.
class MemoryStore : public KeyValueStore {
  public:
    int getIntegerForKey(const std::string& key, int defaultValue) override;
    bool getBoolForKey(const std::string& key, bool defaultValue) override;
    std::string getStringForKey(const std::string& key, const std::string& defaultValue) override;
    void setIntegerForKey(const std::string& key, int value) override {
        values_[key] = value;
        noteChange();
    }
    void setBoolForKey(const std::string& key, bool value) override {
        values_[key] = value;
        noteChange();
    }
    void setStringForKey(const std::string& key, const std::string& value) override {
        values_[key] = value;
        noteChange();
    }
    bool hasKey(const std::string& key) override { return values_.count(key) != 0; }
    void deleteValueForKey(const std::string& key) override {
        values_.erase(key);
        noteChange();
    }

  private:
    std::map<std::string, std::variant<int, bool, std::string>> values_;
};

class SqliteStore : public KeyValueStore {
  public:
    // How much of the file this run can use.
    enum class Access {
        ReadWrite,  // values are read and every write is committed to the file
        ReadOnly,   // values are read from the file; writes are kept in memory for this run
        None,       // the file cannot be read or created: defaults and memory only
    };

    // The longest store path SQLite can open on this system, in bytes.
    static constexpr std::size_t kMaxPathLength = 500;

    // Opens (or creates) the store file. The file is first checked with a read-only connection,
    // so nothing in it changes before it is known to be sound. A file that is not a store, or
    // fails SQLite's check, is moved aside untouched under a name no other file has (it is never
    // deleted or overwritten), one line is logged, and a fresh store takes its place. A file that
    // merely cannot be written (permissions, a read-only directory) is read as it is, with one
    // warning that changes will not be kept; one that cannot be read at all is left alone and the
    // run uses defaults. A path longer than kMaxPathLength is not tried.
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
    bool isPersistent() const { return access_ == Access::ReadWrite; }
    bool readsSavedValues() const override { return access_ != Access::None; }
    Access access() const { return access_; }

  private:
    enum class Check { Sound, Damaged, Unavailable };
    Check checkReadOnly();
    bool openReadWrite();
    bool openReadOnly();
    bool moveAside();
    bool readText(const std::string& key, std::string& out);
    void writeText(const std::string& key, const std::string& value);

    std::string path_;
    std::string movedAside_;
    sqlite3* db_ = nullptr;
    Access access_ = Access::None;
    bool hadJournal_ = false;  // a "-wal" file was there before this store looked at the file
    // Values written in this run when the file cannot take them; a missing optional is a delete.
    std::map<std::string, std::optional<std::string>> unsaved_;
};

}  // namespace engine
