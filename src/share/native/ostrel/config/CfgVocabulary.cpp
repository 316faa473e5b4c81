/*
 * Holds fixed knowledge about the launcher's configuration names: lists for looking up or
 * suggesting a name, and predicates that classify a property. CfgReport builds its findings on
 * these answers, so a property added to the lists also needs a place in readerSection and, where
 * it fits, in the two predicates.
 */
#include "config/CfgVocabulary.h"

namespace tool::cfg {

const std::vector<SectionId>& sections() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<SectionId> all = {
        SectionName::Application,       SectionName::JavaOptions,
        SectionName::AppCDSJavaOptions, SectionName::AppCDSGenerateCacheJavaOptions,
        SectionName::ArgOptions,
    };
    return all;
}

const std::vector<PropertyId>& properties() {
    static const std::vector<PropertyId> all = {
        PropertyName::version,   PropertyName::mainjar,     PropertyName::mainmodule,
        PropertyName::mainclass, PropertyName::classpath,   PropertyName::modulepath,
        PropertyName::runtime,   PropertyName::splash,      PropertyName::memory,
        PropertyName::arguments, PropertyName::javaOptions,
    };
    return all;
}

std::vector<std::string> sectionNames() {
    std::vector<std::string> names;
    for (const SectionId& id : sections()) {
        names.push_back(id.name());
    }
    return names;
}

std::vector<std::string> propertyNames() {
    std::vector<std::string> names;
    for (const PropertyId& id : properties()) {
        names.push_back(id.name());
    }
    return names;
}

// The result points at a shared constant that the caller does not own. A property not named in the
// tests falls through to Application, as classpath and runtime do.
const SectionId* readerSection(const PropertyId& property) {
    if (property == PropertyName::javaOptions) {
        return &SectionName::JavaOptions;
    }
    if (property == PropertyName::arguments) {
        return &SectionName::ArgOptions;
    }
    if (property == PropertyName::version || property == PropertyName::memory) {
        return nullptr;
    }
    return &SectionName::Application;
}

bool isNameOrPath(const PropertyId& property) {
    return property == PropertyName::mainclass || property == PropertyName::mainmodule ||
           property == PropertyName::mainjar || property == PropertyName::classpath ||
           property == PropertyName::modulepath || property == PropertyName::runtime ||
           property == PropertyName::splash;
}

// Narrower than isNameOrPath: classpath and modulepath are names or paths as well, but are left
// out here.
bool isSingleValued(const PropertyId& property) {
    return property == PropertyName::mainclass || property == PropertyName::mainmodule ||
           property == PropertyName::mainjar || property == PropertyName::runtime ||
           property == PropertyName::splash;
}

} // namespace tool::cfg
