#include "dante_routing.h"

int CDanteRouting::GetInputFlow(const std::string &, int *)
{
    return -1;
}

int CDanteRouting::GetOutputFlow(const std::string &, int *)
{
    return -1;
}

int CDanteRouting::GetLatency(const std::string &, int *)
{
    return -1;
}
