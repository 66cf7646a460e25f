// Title, player entry, options and the graphics start-up.
#pragma once

void RunSetup();
void DrawFrame(int x1, int y1, int x2, int y2);
