#pragma once
// Embedded table of the pictures of the bucket "res1024": file name -> Base64 payload, in byte
// order of the names.

#include <map>
#include <string>

class QVBaseRes1024 {
  public:
    // Built on the first call (the payloads are copied out of the program's read-only data then)
    // and kept for the rest of the process.
    static QVBaseRes1024* getInstance();
    void initInstance();

    static QVBaseRes1024* pinstance;
    std::map<std::string, std::string> entries;
};
