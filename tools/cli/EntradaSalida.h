#pragma once

#include <string>
#include <string_view>

// Whole texts to and from a descriptor, going on after partial transfers and
// interruptions; false, with errno set, where the system refuses.
bool EscribeTodo(int fd, std::string_view texto);
bool LeeTodo(int fd, std::string& contenido);
