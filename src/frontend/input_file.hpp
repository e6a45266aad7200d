#pragma once
// A data file open for reading on channel 1 for one scope: a read that fails
// part-way closes it on the way out, so the failure handler finds the
// channel free.
#include <string_view>

#include "platform/files.hpp"

namespace korvalix {

class InputFile {
public:
    InputFile(Files& files, std::string_view name) : files_(files) { files_.open(name, OpenMode::input); }
    ~InputFile() {
        if (files_.isOpen()) files_.close();
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    Files& operator*() { return files_; }
    Files* operator->() { return &files_; }

private:
    Files& files_;
};

}  // namespace korvalix
