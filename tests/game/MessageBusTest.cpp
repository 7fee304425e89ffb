/*
 * Checks how the message bus delivers events, by letting handlers write into one journal and
 * comparing it whole, which proves at once who ran, in what order and with which value. Delivery
 * happens inside Send, so the journal is read straight after it. The cases cover binding and
 * unbinding, handlers that throw, changes made to the bus during a delivery, and a component that
 * died while still bound. They use a bus of their own, apart from the last test, which looks only
 * at the identity of the shared one.
 */
#include "engine/Log.h"
#include "engine/World.h"
#include "game/core/GameEvents.h"
#include "game/core/MessageBusStatic.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tb {
namespace {

using GameEvents::Completed;
using GameEvents::Start;

/// A listener whose handlers write "<name>:<what>" into a shared journal.
struct Listener {
  std::string Name;
  // Not owned: the journal must outlive the listener, and several listeners point to the same one
  // so that their entries interleave in the order of the calls.
  std::vector<std::string>* Journal;
  std::function<void()> DuringStart;  // extra work inside OnStart

  void OnStart(Start s) {
    Journal->push_back(Name + ":start" + std::to_string(s.Level));
    s.Level = 999;  // changes this handler's copy only
    // This runs after the journal entry, so whatever the extra work triggers is written behind it.
    // The check is needed because calling an empty std::function throws.
    if (DuringStart) DuringStart();
  }
  void OnOtherStart(Start s) { Journal->push_back(Name + ":other" + std::to_string(s.Level)); }
  void OnCompleted(Completed c) { Journal->push_back(Name + ":completed" + std::to_string(c.Level)); }
  void OnStartThrows(Start) {
    // Written before the throw, so the journal shows that the handler was reached.
    Journal->push_back(Name + ":throws");
    throw std::runtime_error("handler broke");
  }
};

// The journal is declared before the listeners because their initialisers take its address.
// GoogleTest builds a new fixture for each test, so bindings and entries don't carry over.
struct BusTest : ::testing::Test {
  MessageBus bus;
  std::vector<std::string> journal;
  Listener a{"a", &journal, {}};
  Listener b{"b", &journal, {}};
  using Journal = std::vector<std::string>;
};

TEST_F(BusTest, SendWithNoHandlersOrAnEmptiedListDoesNothing) {
  EXPECT_NO_THROW(bus.Send(Start{1}));
  bus.Bind<Start>(&a, &Listener::OnStart);
  bus.UnBind<Start>(&a, &Listener::OnStart);
  // Unlike the first send, this one meets a type that once had a handler and whose list is now
  // empty.
  EXPECT_NO_THROW(bus.Send(Start{1}));
  bus.UnBind<Completed>(&a, &Listener::OnCompleted);  // a type with no list
  bus.UnBind<Start>(&b, &Listener::OnStart);          // a handler never bound
  EXPECT_TRUE(journal.empty());
}

TEST_F(BusTest, HandlersRunInBindOrderAndTwiceWhenBoundTwice) {
  bus.Bind<Start>(&a, &Listener::OnStart);
  bus.Bind<Start>(&b, &Listener::OnStart);
  bus.Bind<Start>(&a, &Listener::OnStart);
  bus.Send(Start{3});
  EXPECT_EQ(journal, (Journal{"a:start3", "b:start3", "a:start3"}));

  // One UnBind removes both entries of a; b stays.
  journal.clear();
  bus.UnBind<Start>(&a, &Listener::OnStart);
  bus.Send(Start{4});
  EXPECT_EQ(journal, (Journal{"b:start4"}));
}

// The two bindings that stay each differ from the removed one in a single respect: the first has
// the same object but another method, the second the same method but another object.
TEST_F(BusTest, UnBindMatchesTheSameObjectAndTheSameMethodOnly) {
  bus.Bind<Start>(&a, &Listener::OnStart);
  bus.Bind<Start>(&a, &Listener::OnOtherStart);
  bus.Bind<Start>(&b, &Listener::OnStart);
  bus.UnBind<Start>(&a, &Listener::OnStart);  // a handler made again from a and OnStart
  bus.Send(Start{1});
  EXPECT_EQ(journal, (Journal{"a:other1", "b:start1"}));
}

TEST_F(BusTest, EachHandlerGetsItsOwnCopy) {
  bus.Bind<Start>(&a, &Listener::OnStart);  // sets its copy's Level to 999
  bus.Bind<Start>(&b, &Listener::OnStart);
  // The first handler sets its Level to 999 before the second runs. If both worked on one value,
  // the second entry would read b:start999.
  bus.Send(Start{5});
  EXPECT_EQ(journal, (Journal{"a:start5", "b:start5"}));
}

TEST_F(BusTest, EventTypesAreKeptApartAlthoughTheirFieldsAreAlike) {
  bus.Bind<Start>(&a, &Listener::OnStart);
  bus.Bind<Completed>(&b, &Listener::OnCompleted);
  bus.Send(Completed{2});
  bus.Send(Start{7});
  EXPECT_EQ(journal, (Journal{"b:completed2", "a:start7"}));
}

TEST_F(BusTest, AFailingHandlerIsSkippedAndTheRestStillRun) {
  bus.Bind<Start>(&a, &Listener::OnStartThrows);
  bus.Bind<Start>(&b, &Listener::OnStart);
  // With no callback set, the error must not leave Send, and the handler after it must still run.
  EXPECT_NO_THROW(bus.Send(Start{1}));
  EXPECT_EQ(journal, (Journal{"a:throws", "b:start1"}));

  // With the callback set, it hears the error; its own error ends the delivery.
  std::vector<std::string> errors;
  bus.OnHandleMessageException = [&](std::exception_ptr e) {
    try {
      // An exception_ptr can't be read directly, so it is thrown again here to get at its text.
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      errors.push_back(ex.what());
    }
  };
  journal.clear();
  bus.Send(Start{2});
  EXPECT_EQ(errors, (std::vector<std::string>{"handler broke"}));
  EXPECT_EQ(journal, (Journal{"a:throws", "b:start2"}));

  bus.OnHandleMessageException = [](std::exception_ptr) { throw std::logic_error("callback broke"); };
  journal.clear();
  // The callback's error leaves through Send, so b, which is next in line, is never called.
  EXPECT_THROW(bus.Send(Start{3}), std::logic_error);
  EXPECT_EQ(journal, (Journal{"a:throws"}));
}

TEST_F(BusTest, ChangingTheListBeingDeliveredEndsTheDeliveryWithAnError) {
  using Change = std::function<void(MessageBus&, Listener& first, Listener& second)>;
  struct Case {
    const char* What;
    Change Make;
    // What a second send writes, which shows whether the change made during the first one was
    // kept.
    Journal OnTheNextSend;
  };
  const std::vector<Case> cases{
      {"a bind", [](MessageBus& m, Listener&, Listener& s) { m.Bind<Start>(&s, &Listener::OnOtherStart); },
       {"a:start2", "b:start2", "b:other2"}},
      {"an unbind of a later handler", [](MessageBus& m, Listener&, Listener& s) { m.UnBind<Start>(&s, &Listener::OnStart); },
       {"a:start2"}},
      {"a handler unbinding itself", [](MessageBus& m, Listener& f, Listener&) { m.UnBind<Start>(&f, &Listener::OnStart); },
       {"b:start2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // The cases alter the handler list, so each gets a bus of its own.
    MessageBus fresh;
    journal.clear();
    Listener first{"a", &journal, {}};
    Listener second{"b", &journal, {}};
    bool once = true;
    first.DuringStart = [&] {
      // The exchange returns true only the first time, so the change is made during the first send
      // alone. Without it, the second send would run the change again, and a second bind, for one,
      // would break that delivery too.
      if (std::exchange(once, false)) c.Make(fresh, first, second);
    };
    fresh.Bind<Start>(&first, &Listener::OnStart);
    fresh.Bind<Start>(&second, &Listener::OnStart);
    // The error comes only after the running handler has finished. Even a handler that unbinds
    // just itself ends the delivery, so b misses this event although its own binding was
    // untouched.
    EXPECT_THROW(fresh.Send(Start{1}), BusModifiedDuringSend);
    EXPECT_EQ(journal, (Journal{"a:start1"})) << "the handlers after the change do not hear the event";
    journal.clear();
    fresh.Send(Start{2});  // the change itself stays
    EXPECT_EQ(journal, c.OnTheNextSend);
  }
}

TEST_F(BusTest, BindingAnotherTypeDuringADeliveryIsFineAndTakesEffectFromItsNextSend) {
  bus.Bind<Start>(&a, &Listener::OnStart);
  a.DuringStart = [&] {
    bus.Bind<Completed>(&b, &Listener::OnCompleted);
    bus.Send(Completed{8});  // the new handler already hears a send made after its bind
  };
  bus.Bind<Start>(&b, &Listener::OnStart);
  EXPECT_NO_THROW(bus.Send(Start{1}));
  // The inner send runs to its end inside a's handler, so b hears Completed before the outer
  // delivery reaches it with Start. The list of Start handlers is not touched, so that delivery
  // goes on.
  EXPECT_EQ(journal, (Journal{"a:start1", "b:completed8", "b:start1"}));
}

/// A component that binds on creation and forgets to unbind.
class Forgetful : public Component {
 public:
  TB_COMPONENT(Forgetful)
  int Heard = 0;
  void OnStart(Start) { ++Heard; }
};

TEST_F(BusTest, AHandlerWhoseComponentDiedIsSkippedNotCalled) {
  LogCapture log;
  // The echo setting belongs to Log and not to this test, so it is switched back on at the end.
  // The text is still captured and checked below.
  Log::SetEchoToConsole(false);
  World world;
  GameObject& o = world.CreateObject("forgetful");
  Forgetful& f = o.AddComponent<Forgetful>();
  bus.Bind<Start>(&f, &Forgetful::OnStart);
  bus.Bind<Start>(&b, &Listener::OnStart);
  world.Destroy(o);
  // The destruction takes effect with a frame, so one must pass before the send. After it the
  // reference f must not be used; the bus has to notice by itself that the component is gone.
  world.Frame(0.01f);
  EXPECT_NO_THROW(bus.Send(Start{1}));
  EXPECT_EQ(journal, (Journal{"b:start1"}));
  EXPECT_TRUE(log.ContainsFragment("destroyed without unbinding"));
  Log::SetEchoToConsole(true);
}

TEST(MessageBusStaticTest, TheSharedBusIsAlwaysTheSameOne) {
  // Compares addresses, as two separate buses would not do even if they held the same handlers.
  EXPECT_EQ(&MessageBusStatic::Bus(), &MessageBusStatic::Bus());
}

}  // namespace
}  // namespace tb
