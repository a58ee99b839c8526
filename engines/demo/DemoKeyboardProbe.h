#pragma once

// Test access to the demo's on-screen keyboard, through KxModule::Dispatch like the other probes.

namespace DemoKeyboardProbe
{
    /** Dispatch (nullptr, readKeyboard, 0.0, 0, 0, 0, &state) fills a State record and returns 1
        (0 for a null p). */
    constexpr int readKeyboard = 9016;

    struct State
    {
        int id;            // 0 where the host made none
        int notesPlayed;   // KeyboardNoteOn notifications the engine took
        int notesShown;    // KeyboardShowNoteOn notifications
    };

    // In page one, below the jacks: two octaves from C3, one white key per 16 pixels.
    constexpr int x = 16, y = 512, width = 240, height = 40;
    constexpr int lowestNote = 48, highestNote = 72;
    constexpr int velocity = 100;   // of the notes played on it
}
