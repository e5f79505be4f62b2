// The writer list of a window and the writer chosen in it, for the main
// window's drive panel and the erase dialog alike. Each window keeps its own
// fields, speed list and message boxes; the scan, the choice and what is
// left when no writer is found are the same for both.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "burning/burn_engine.h"
#include "platform/classlib/stdctrls.h"

struct TsbWriterChoice {
    TsbBurner& Engine;
    // The writers, each with its TsbDeviceItem as the object.
    TComboBox& List;
    // 1-based position of the chosen writer in List, 0 when none is chosen.
    int32_t& DeviceNumber;
    TsbDiscSpace& SelectedDiscSpace;
    DISC_TYPE& SelectedDiscType;
    // The options' speed that takes the chosen writer's first write speed
    // (the burn options' in the main window, the erase options' in the
    // erase dialog).
    int32_t& SpeedFactor;
    int32_t& Speed;
    // A message box; answers IDOK, ...
    std::function<int(const std::string& Text, const std::string& Caption, unsigned Flags)> MessageBox;
    // Refills the window's speed list from the engine once a writer is chosen.
    std::function<void()> ShowSpeeds;
};

// The choice over a window's own fields: its engine Burner, list cmbDevice,
// DeviceNumber, SelectedDiscSpace and SelectedDiscType; the first speed of a
// chosen writer goes to SpeedOptions (burn or erase options).
template <class TWindow, class TOptions>
TsbWriterChoice WindowWriterChoice(TWindow& Window, TOptions& SpeedOptions,
                                   decltype(TsbWriterChoice::MessageBox) MessageBox, std::function<void()> ShowSpeeds) {
    return TsbWriterChoice{*Window.Burner,           *Window.cmbDevice,       Window.DeviceNumber,
                           Window.SelectedDiscSpace, Window.SelectedDiscType, SpeedOptions.SpeedFactor,
                           SpeedOptions.Speed,       std::move(MessageBox),   std::move(ShowSpeeds)};
}

// Scans the drives (with the scan dialog when WithDialog), lists the writers
// and chooses DeviceNumber's, or the last one when DeviceNumber is out of
// range. With no writer left the engine closes its drive and the selected
// disc becomes no disc, so nothing goes on to a writer that is gone; the box
// "Find no writable device!" says so.
void RefreshWriters(const TsbWriterChoice& Choice, bool WithDialog);
// Chooses the writer at Index of the list: the engine takes it over and opens
// it (raises when it cannot), and its disc and first speed become the
// window's.
void SelectWriter(const TsbWriterChoice& Choice, int Index);
