// The interface ids computed for parameterized interfaces against ids that
// others published: the toolchain's own Windows Runtime headers and a
// generated binding's list of instance ids. A match checks the SHA-1, the
// version bits and every signature on the way (generic ids, runtime class
// names and their default interface ids).
#include "media/winrt_iid_win.h"

#include <gtest/gtest.h>

#include "media/winrt_media_win.h"

namespace velka::winrt {
namespace {

std::string text(const GUID& id) { return std::string(guid_signature(id).view()); }

constexpr GUID kGenericIterable = {0xfaa585ea, 0x6214, 0x4217, {0xaf, 0xda, 0x7f, 0x46, 0xde, 0x58, 0x69, 0xb3}};

TEST(WinrtIid, ComputedIdsMatchPublishedOnes) {
  struct Case {
    const char* what;
    GUID computed;
    const char* published;
  };
  const Case cases[] = {
      // mingw-w64's windows.foundation.h
      {"IAsyncOperation<bool>", iid_of<IAsyncOperation<TBool>>, "{cdb5efb3-5788-509d-9be1-71ccb8a3362a}"},
      {"AsyncOperationCompletedHandler<bool>", iid_of<IAsyncOperationCompletedHandler<TBool>>,
       "{c1d3d1a2-ae17-5a5f-b5a2-bdcc8844889a}"},
      // the Windows SDK's generated headers (mingw-w64 10 has another id for
      // this instance, which no other source gives)
      {"IVectorView<String>", iid_of<IVectorView<TString>>, "{2f13c006-a03a-5f69-b090-75a43e33423e}"},
      // the win32 package's winrt constants on pub.dev
      {"IReference<Double>", iid_of<IReference<TDouble>>, "{2f2d6c29-5473-5f3e-92e7-96572bb990e2}"},
      {"IIterable<GlobalSystemMediaTransportControlsSession>",
       pinterface_iid(pinterface(kGenericIterable, TObj<ISession>::signature()).view()),
       "{6c594bfe-b3dd-5f1d-a78f-3a2d9e937ca3}"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(c.computed), c.published) << c.what;
}

TEST(WinrtIid, SignaturesSpellRuntimeClassesAndTwoArguments) {
  EXPECT_EQ(TObj<ISession>::signature().view(),
            "rc(Windows.Media.Control.GlobalSystemMediaTransportControlsSession;"
            "{7148c835-9b14-5ae2-ab85-dc9b1c14e1a8})");
  EXPECT_EQ(IInputStream::ReadOperation::signature().view(),
            "pinterface({b5d036d7-e297-498f-ba60-0289e76e23dd};{905a0fe0-bc53-11df-8c49-001e4fc686da};u4)");
}

}  // namespace
}  // namespace velka::winrt
