// SQL Server names of the form server or server\instance.
#pragma once

#include <cstdint>
#include <string>

// Takes name apart into its lower-cased server and instance; isThisComputer is 1 when
// the server is "(local)" (then replaced by this computer's NetBIOS name) or equals that
// name, else 0.
void SplitSqlServerName(std::u16string name, std::u16string& server, std::u16string& instance,
                        std::int32_t& isThisComputer);
