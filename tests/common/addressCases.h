#pragma once
// The sender addresses that come from outside and the name part a message file takes from each:
// none of them may lead a file out of its folder. Columns "address" and "part".
namespace addressCases
{
void addRows();
}
