#include "pipeline/run_folder.h"

#include "core/globals.h"
#include "imaging/bitmaps/iebitmap.h"
#include "imaging/bitmaps/iemisc.h"
#include "pipeline/source_list.h"

namespace {

constexpr const char* RunFolderPrefix = "tessaro-run-";
constexpr const char* ImageFolderPrefix = "tessaro-images-";

std::unique_ptr<TOwnedFolder> ImageFolder;

}  // namespace

void ClaimTemporaryFolders() {
    if (!Options.TempDir.empty()) RemoveDeadOwnedFolders(Options.TempDir, RunFolderPrefix);
    RemoveDeadOwnedFolders(IETempFolder(), ImageFolderPrefix);
    RemoveDeadOwnedFolders(IETempFolder(), ProbeFolderPrefix);
    if (ImageFolder) return;
    std::string Error;
    ImageFolder = TOwnedFolder::Create(IETempFolder(), ImageFolderPrefix, Error);
    // Without a folder of its own the library writes into the temporary folder
    // itself, as it always could.
    if (ImageFolder) LibraryTempFolder = ImageFolder->Path();
}

void ReleaseTemporaryFolders() {
    if (!ImageFolder) return;
    if (LibraryTempFolder == ImageFolder->Path()) LibraryTempFolder.clear();
    ImageFolder.reset();
}

std::unique_ptr<TOwnedFolder> NewRunFolder(std::string& Error) {
    return TOwnedFolder::Create(Options.TempDir, RunFolderPrefix, Error);
}
