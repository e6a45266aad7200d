#pragma once
// A data file on channel 1 for one scope. A failure that unwinds past it
// abandons the file, so the handler finds the channel free and a table that
// was being written keeps its old bytes; close() keeps what was written.
#include <string_view>

#include "platform/files.hpp"

namespace korvalix {

class OpenFile {
public:
    OpenFile(Files& files, std::string_view name, OpenMode mode) : files_(files) { files_.open(name, mode); }
    ~OpenFile() { files_.abandon(); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    void close() { files_.close(); }
    Files* operator->() { return &files_; }

private:
    Files& files_;
};

}  // namespace korvalix
