// The built bundles as hosts see them: the vendor addresses in the VST3 factory and the LV2
// description, the text files inside them, and which file a loaded module knows as its own.
#include "TestPaths.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>

#if defined(VESPERINE_VST3_BUNDLE) && defined(VESPERINE_LV2_BUNDLE)

// The start of the VST3 factory interface: three reference-counting slots, then getFactoryInfo.
// Outside the anonymous namespace: a compiler may take an abstract class there, with no class in
// sight that implements it, as never called.
namespace vst3Abi
{
struct FactoryInfo
{
    char vendor[64];
    char url[256];
    char email[128];
    int32_t flags;
};

struct PluginFactory
{
    virtual int32_t queryInterface (const char*, void**) = 0;
    virtual uint32_t addRef() = 0;
    virtual uint32_t release() = 0;
    virtual int32_t getFactoryInfo (FactoryInfo* info) = 0;
};
} // namespace vst3Abi

namespace
{
using vst3Abi::FactoryInfo;
using vst3Abi::PluginFactory;

const juce::String website = "https://halvorn.invalid/plugins/vesperine";
const juce::String email = "mailto:support@halvorn.invalid";

juce::File vst3Module()
{
    return juce::File (VESPERINE_VST3_BUNDLE).getChildFile ("Contents/x86_64-linux/Vesperine.so");
}

juce::File lv2Module()
{
    return juce::File (VESPERINE_LV2_BUNDLE).getChildFile ("libVesperine.so");
}

// A module opened the way hosts open it.
class OpenedModule
{
public:
    explicit OpenedModule (const juce::File& file)
        : handle (dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL))
    {
    }
    ~OpenedModule()
    {
        if (handle != nullptr)
            dlclose (handle);
    }

    void* symbol (const char* name) const { return handle != nullptr ? dlsym (handle, name) : nullptr; }

    // The file the dynamic loader names for an address inside the module: how the framework finds
    // the plug-in's own file (and from it the bundle's texts).
    static juce::String fileHolding (void* address)
    {
        Dl_info info {};
        return address != nullptr && dladdr (address, &info) != 0 ? juce::String (info.dli_fname) : juce::String();
    }

    void* handle;
};

juce::String runLv2Info()
{
    const auto lv2Path = juce::File (VESPERINE_LV2_BUNDLE).getParentDirectory().getFullPathName();
    juce::ChildProcess process;
    const juce::StringArray command { "env", "LV2_PATH=" + lv2Path, "lv2info", VESPERINE_LV2_URI };
    return process.start (command) ? process.readAllProcessOutput() : juce::String();
}

juce::String fieldOf (const juce::String& report, const juce::String& field)
{
    for (const auto& line : juce::StringArray::fromLines (report))
        if (line.trim().startsWith (field + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim();

    return {};
}
} // namespace

TEST (Bundles, TheVst3FactoryReportsTheWebsiteAndMailAddress)
{
    OpenedModule module (vst3Module());
    ASSERT_NE (module.handle, nullptr) << dlerror();

    using ModuleEntry = bool (*) (void*);
    using ModuleExit = bool (*)();
    using GetFactory = PluginFactory* (*) ();
    auto entry = (ModuleEntry) module.symbol ("ModuleEntry");
    auto exit = (ModuleExit) module.symbol ("ModuleExit");
    auto getFactory = (GetFactory) module.symbol ("GetPluginFactory");
    ASSERT_TRUE (entry != nullptr && exit != nullptr && getFactory != nullptr);

    ASSERT_TRUE (entry (module.handle));
    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);

    FactoryInfo info {};
    EXPECT_EQ (factory->getFactoryInfo (&info), 0);
    EXPECT_STREQ (info.vendor, "HALVORN");
    EXPECT_EQ (juce::String (info.url), website);
    EXPECT_EQ (juce::String (info.email), email);

    factory->release();
    exit();
}

TEST (Bundles, TheLv2DescriptionGivesTheAuthorsAddressesAsFullUris)
{
    const auto report = runLv2Info();
    ASSERT_TRUE (report.contains (VESPERINE_LV2_URI)) << report;

    EXPECT_EQ (fieldOf (report, "Author"), "HALVORN");
    EXPECT_EQ (fieldOf (report, "Author Email"), email);
    EXPECT_EQ (fieldOf (report, "Author Homepage"), website);
}

TEST (Bundles, BothBundlesCarryTheTextsInTheirResourcesFolder)
{
    const juce::File folders[] = { juce::File (VESPERINE_VST3_BUNDLE).getChildFile ("Contents/Resources"),
                                   juce::File (VESPERINE_LV2_BUNDLE).getChildFile ("Resources") };
    const auto sources = juce::File (VESPERINE_SOURCE_DIR).getChildFile ("resources");

    for (const auto& folder : folders)
        for (const char* name : { "QuickStart.txt", "Readme.txt" })
        {
            const auto text = folder.getChildFile (name);
            ASSERT_TRUE (text.existsAsFile()) << text.getFullPathName();
            EXPECT_EQ (text.loadFileAsString(), sources.getChildFile (name).loadFileAsString());
        }
}

// Inside a loaded plug-in the framework asks the loader which file holds its own code; that file
// is the bundle's module, two folders below the VST3 bundle's Contents.
TEST (Bundles, ALoadedModuleKnowsItsOwnFileInsideTheBundle)
{
    OpenedModule vst3 (vst3Module());
    ASSERT_NE (vst3.handle, nullptr) << dlerror();
    EXPECT_EQ (juce::File (OpenedModule::fileHolding (vst3.symbol ("GetPluginFactory"))), vst3Module());
    EXPECT_EQ (vst3Module().getParentDirectory().getParentDirectory(),
               juce::File (VESPERINE_VST3_BUNDLE).getChildFile ("Contents"));

    OpenedModule lv2 (lv2Module());
    ASSERT_NE (lv2.handle, nullptr) << dlerror();
    EXPECT_EQ (juce::File (OpenedModule::fileHolding (lv2.symbol ("lv2_descriptor"))), lv2Module());
}

#endif
