// Adapter construction (to be filled in): a plain colour text adapter.
#include "pc/video/adapter.h"

#include "pc/machine.h"

namespace pc {

namespace {

class PlainText : public VideoAdapter {
 public:
  PlainText(Machine& m, AdapterKind k) : m_(m), kind_(k) {}
  AdapterKind Kind() const override { return kind_; }
  bool SetMode(uint8_t, bool) override { return true; }
  TextSnapshot Text() const override {
    TextSnapshot t;
    t.cells.resize(80 * 25);
    for (int i = 0; i < 80 * 25; ++i) t.cells[size_t(i)] = m_.Mem().Read16(0xB8000u + 2u * uint32_t(i));
    return t;
  }
  uint64_t ChangeCount() const override { return 0; }
  uint8_t In8(uint16_t) override { return 0xFF; }
  void Out8(uint16_t, uint8_t) override {}

 private:
  Machine& m_;
  AdapterKind kind_;
};

}  // namespace

std::unique_ptr<VideoAdapter> VideoAdapter::Create(Machine& m, AdapterKind kind) {
  return std::make_unique<PlainText>(m, kind);
}

}  // namespace pc
