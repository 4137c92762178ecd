#pragma once

// The decimal separator of the user's regional settings, read as the window
// reads it (LC_ALL, LC_NUMERIC, LANG), whether or not the system has that
// locale generated: a comma in Spanish settings, a full stop in English ones.
char SeparadorDelSistema();
