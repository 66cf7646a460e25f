// Placeholder until this part is built.
#include "rules/analysis.h"

#include <type_traits>

void AnalyseForwardMove() {}
void AnalyseSplitFirstPart() {}
void AnalyseSplitSecondPart() {}
void AnalyseBackwardMove() {}
void AnalyseExchange() {}
void AnalyseBump() {}
