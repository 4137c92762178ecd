#pragma once

#include <optional>
#include <string>

class TPoblacion;

// Loads a data file into `poblacion` as a search would, and says why it
// cannot be searched: the loader's reason, told with the file, the line and
// what would read it (a blank line, the other decimal separator, a folder,
// the system's own words for an error code), or that it holds no points.
// Nothing where the file loads with one point at least. The window keeps the
// loader's messages as they are; these are for the command line.
std::optional<std::string> ProblemaDeDatos(TPoblacion& poblacion, const std::string& archivo);
