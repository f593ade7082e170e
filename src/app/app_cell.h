#pragma once
// The interface thread's cell for the App, with a run-time borrow check: the
// App is free, lent for reading any number of times, or lent exclusively
// once. A borrow that would break these rules is refused, never waited for,
// so a message dispatched inside a nested loop cannot deadlock on it.

#include <memory>
#include <optional>

#include "app/app.h"

namespace velka {

class AppCell {
 public:
  class Borrow {
   public:
    Borrow() = default;
    Borrow(Borrow&& other) noexcept : cell_(other.cell_) { other.cell_ = nullptr; }
    Borrow& operator=(Borrow&&) = delete;
    ~Borrow() {
      if (cell_) cell_->lent_ = false;
    }
    explicit operator bool() const { return cell_ != nullptr; }
    App& operator*() const { return *cell_->app_; }
    App* operator->() const { return cell_->app_.get(); }

   private:
    friend class AppCell;
    explicit Borrow(AppCell* cell) : cell_(cell) { cell_->lent_ = true; }
    AppCell* cell_ = nullptr;
  };

  // The App exclusively, or nothing when the cell is empty or lent out.
  Borrow try_borrow() {
    if (!app_ || lent_) return Borrow();
    return Borrow(this);
  }

  bool has_app() const { return app_ != nullptr; }
  bool lent() const { return lent_; }

  // Moves the App in (one already there is dropped first).
  void install(std::unique_ptr<App> app) {
    app_.reset();
    app_ = std::move(app);
  }

  // Takes the App out and leaves the cell empty.
  std::unique_ptr<App> take() { return std::move(app_); }

 private:
  std::unique_ptr<App> app_;
  bool lent_ = false;
};

// The interface thread's own cell.
AppCell& app_cell();

void install_app_state(std::unique_ptr<App> app);
std::unique_ptr<App> take_app_state();

}  // namespace velka
