--------------------------------------------------------------------------------
--  Handler.......... : onKeyboardKeyDown
--  Author........... : Vantile demo
--  Description...... : Arrows and WASD start moving the camera; Escape quits.
--------------------------------------------------------------------------------

function DemoMain.onKeyboardKeyDown ( kKeyCode )
    if ( kKeyCode == input.kKeyEscape )
    then
        log.message ( "Demo: Escape, quitting" )
        application.quit ( )
    elseif ( kKeyCode == input.kKeyUp or kKeyCode == input.kKeyW ) then this.bForward ( true )
    elseif ( kKeyCode == input.kKeyDown or kKeyCode == input.kKeyS ) then this.bBack ( true )
    elseif ( kKeyCode == input.kKeyLeft or kKeyCode == input.kKeyA ) then this.bLeft ( true )
    elseif ( kKeyCode == input.kKeyRight or kKeyCode == input.kKeyD ) then this.bRight ( true )
    end
end
