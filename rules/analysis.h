// Which tokens can make a card's move: marks and flags only.
#pragma once

void AnalyseForwardMove();
void AnalyseSplitFirstPart();
void AnalyseSplitSecondPart();
void AnalyseBackwardMove();
void AnalyseExchange();
void AnalyseBump();
