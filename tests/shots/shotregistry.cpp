/*
 * Collects shots in a vector created on first use, so static registrations in any file can append
 * before main runs.
 */
#include "shotregistry.h"

std::vector<Shot> &registeredShots()
{
    static std::vector<Shot> shots;
    return shots;
}

ShotRegistration::ShotRegistration(const QString &name, std::function<QWidget *()> build)
{
    registeredShots().push_back({name, std::move(build)});
}
