// Removing a folder with all it holds without ever following a link: a link,
// whether it is the folder named or lies anywhere inside it, is removed itself
// and what it points to stays. Folders are entered by descriptor (openat with
// O_NOFOLLOW) and their entries removed relative to it, so a folder swapped
// for a link while the walk runs is removed as the link it has become.
#pragma once

#include <string>

// Removes Path: a folder with its contents, or a link. Another kind of file is
// left (ENOTDIR). Answers 0 when Path is gone, else the first failure's errno
// (ENOENT when there was nothing at Path); what can go goes either way.
int RemoveFolderTree(const std::string& Path);

// Removes everything inside the open folder FolderFd, the folder itself staying.
// Answers 0 when it is empty, else the first failure's errno.
int RemoveFolderContents(int FolderFd);

// For tests: called before each folder of the tree is entered, with the
// descriptor of the folder holding it and its name; null for none.
void TestHookSetFolderTreeStep(void (*Step)(int ParentFd, const char* Name));
