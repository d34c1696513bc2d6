/*
 * Maps each set and source library to a copied file, all under one temporary folder that is made
 * when first needed. PathFor finds or makes a copy, RemoveSet drops a set from both map and disk,
 * and the destructor deletes the folder. Set numbers only rise, so a new set does not reuse the
 * paths of an earlier one.
 */
#include "player/core/edit_libraries.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

TLibraryCopies::~TLibraryCopies() {
    if (!folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
}

int32_t TLibraryCopies::NewSet() {
    return ++lastSet_;
}

fs::path TLibraryCopies::SetFolder(int32_t set) const {
    return folder_ / std::to_string(set);
}

std::string TLibraryCopies::PathFor(const std::string& libraryPath, int32_t set,
                                    std::string& error) {
    std::error_code code;
    if (!fs::is_regular_file(libraryPath, code)) {
        return libraryPath;
    }
    // The canonical path is the key, so two spellings of one file share a copy.
    const std::string source = fs::weakly_canonical(libraryPath, code).string();
    std::map<std::string, std::string>& copies = copies_[set];
    if (const auto found = copies.find(source); found != copies.end()) {
        return found->second;
    }
    if (folder_.empty()) {
        std::string pattern = (fs::temp_directory_path(code) / "quorin-edit-XXXXXX").string();
        // mkdtemp writes the final name into `pattern`; folder_ takes it only on success, so a
        // failure is tried again at the next request.
        if (code || ::mkdtemp(pattern.data()) == nullptr) {
            error = "cannot make a folder for the plug-in copies: " +
                    (code ? code.message() : std::string(std::strerror(errno)));
            return {};
        }
        folder_ = pattern;
    }
    // One folder per library, numbered: two plug-ins of one name in different folders differ.
    const fs::path target =
        SetFolder(set) / std::to_string(copies.size()) / fs::path(libraryPath).filename();
    fs::create_directories(target.parent_path(), code);
    if (!code) {
        fs::copy_file(libraryPath, target, fs::copy_options::overwrite_existing, code);
    }
    if (code) {
        error = "cannot copy '" + libraryPath + "': " + code.message();
        return {};
    }
    // Recorded only once the copy is complete. After a failure the next request gets the same
    // folder number, and overwrite_existing replaces what was left there.
    copies.emplace(source, target.string());
    return target.string();
}

void TLibraryCopies::RemoveSet(int32_t set) {
    copies_.erase(set);
    if (!folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(SetFolder(set), ignored);
    }
}
