#pragma once
// Embedded table of the pictures of the bucket "res2048": file name -> Base64 payload, in byte
// order of the names.

#include <map>
#include <string>

class QVBaseRes2048 {
  public:
    // Built on the first call (the payloads are copied out of the program's read-only data then)
    // and kept for the rest of the process.
    static QVBaseRes2048* getInstance();
    void initInstance();

    static QVBaseRes2048* pinstance;
    std::map<std::string, std::string> entries;
};
