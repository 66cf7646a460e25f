// The sixteen token pictures and the tokens in START at set-up.
#pragma once

void BuildTokenPictures();
void DrawStartTokens();
