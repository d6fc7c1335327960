// The program-wide position in the cycle of default colours that new groups, profiles and curves take
// their colours from; stored with the graphic parameters as "GroupColour".
#pragma once

namespace session {

// Starts at 0. Read and set from any thread.
int DefaultColourPosition();
void SetDefaultColourPosition(int position);
// Gives the position and moves it on by one.
int AdvanceDefaultColourPosition();

} // namespace session
