// The titles step 1 hands on to the later steps: a file that failed (and that
// the user let go) leaves no gap, so that title t of the disc is always
// <t>.mpg with its thumbnail <t>.jpg, t counted from 0 in list order.
#pragma once

#include <string>
#include <vector>

// Renames <n>.mpg and <n>.jpg in Folder (which ends with '/') for each list
// position n of Converted, ascending, to the next number from 0; the others'
// files must be gone already. True when every file was renamed; else false,
// Why naming the file and the system's reason.
bool NumberConvertedTitles(const std::string& Folder, const std::vector<int>& Converted, std::string& Why);
