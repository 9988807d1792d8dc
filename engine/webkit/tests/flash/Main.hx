// The ActionScript 3 test movie: a green rectangle, a yellow square that moves, and a call to
// the page through ExternalInterface once it plays (the function named by the flashvar "call",
// JsCallWindowsClient by default) and again on every click; the flashvar "report" names a page
// function that is given the call's answer, and "fail=1" makes it throw before anything.
// "tag" is added to the address it passes ("...?playing&tag"), "ticks=1" makes it call again
// every 30 frames ("tick"), and the page may call its "echo" (it answers "echo:" + its text) and
// "roundTrip" (it answers what it is given); at frame 10 it adds "late" (it answers "late") and
// tells the page ("late").
import flash.display.Sprite;
import flash.events.Event;
import flash.events.MouseEvent;
import flash.external.ExternalInterface;

class Main extends Sprite {
  static function main() {
    flash.Lib.current.addChild(new Main());
  }

  var box:Sprite;
  var frames = 0;

  function new() {
    super();
    // "fail=1": a movie whose script throws before it draws anything.
    if (flash.Lib.current.loaderInfo.parameters.fail == "1") throw "the movie failed on purpose";
    graphics.beginFill(0x00FF00);
    graphics.drawRect(40, 40, 160, 100);
    graphics.endFill();
    box = new Sprite();
    box.graphics.beginFill(0xFFFF00);
    box.graphics.drawRect(0, 0, 20, 20);
    box.graphics.endFill();
    box.y = 180;
    addChild(box);
    addEventListener(Event.ENTER_FRAME, onFrame);
    if (ExternalInterface.available) {
      ExternalInterface.addCallback("echo", function(text:String) return "echo:" + text);
      ExternalInterface.addCallback("roundTrip", function(value:Dynamic) return value);
    }
    flash.Lib.current.stage.addEventListener(MouseEvent.CLICK, function(_) callPage("click"));
  }

  function onFrame(_) {
    box.x = (box.x + 4) % 300;
    if (++frames == 2) callPage("playing");
    if (frames == 10 && ExternalInterface.available) {
      ExternalInterface.addCallback("late", function() return "late");
      callPage("late");
    }
    if (frames % 30 == 0 && flash.Lib.current.loaderInfo.parameters.ticks == "1") callPage("tick");
  }

  function callPage(what:String) {
    var parameters = flash.Lib.current.loaderInfo.parameters;
    var call:String = parameters.call;
    if (call == null || call == "") call = "JsCallWindowsClient";
    if (!ExternalInterface.available) return;
    var tag:String = parameters.tag;
    if (tag != null && tag != "") what += "&" + tag;
    var answer:Dynamic = ExternalInterface.call(call, "PayUrl", "https://pay.example.com/flash?" + what);
    var report:String = parameters.report;
    if (report != null && report != "") ExternalInterface.call(report, Std.string(answer));
  }
}
