// The folders this copy of the program holds in the shared temporary folders:
// each run's own folder inside Options.TempDir, where every file of the run goes,
// and one for the image library's temporary files. Two copies never share a
// file, and each copy's clean-up removes only its own folders.
#pragma once

#include <memory>
#include <string>

#include "platform/system/owned_folder.h"

// At start: removes the folders that copies of the program which died left in
// Options.TempDir and in the image library's temporary folder (a probe's link
// folder too; a live copy's stay), then takes this copy's folder for the image
// library's files.
void ClaimTemporaryFolders();
// At the end: the image library's folder goes, with what it holds.
void ReleaseTemporaryFolders();

// A new run's own folder inside Options.TempDir; null when it cannot be made,
// Error then naming the path and the system's reason.
std::unique_ptr<TOwnedFolder> NewRunFolder(std::string& Error);
