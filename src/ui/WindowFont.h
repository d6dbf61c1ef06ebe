#pragma once

// Makes the design's face, "ＭＳ Ｐゴシック" at 12 pixels, the application's
// font, with substitutes installed here that render its Japanese texts.
void InstallWindowFont();
