// Shared by the host layer's tests: debug-output capture, scratch folders,
// standard-error capture.
#pragma once

#include <string>
#include <vector>

// Collects OutputDebugStringA's texts while it lives.
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    std::string all() const;
    bool contains(const std::string& part) const;
    void clear();
};

// A fresh folder under /tmp, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string& path() const { return folder; }

private:
    std::string folder;
};

// What the process writes to file descriptor 2 while it lives.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    std::string finish();  // restores standard error, returns the text

private:
    int saved = -1;
    int file = -1;
};

std::string readText(const std::string& path);
void writeText(const std::string& path, const std::string& text);
bool pathExists(const std::string& path);
std::vector<std::string> folderEntries(const std::string& path);
