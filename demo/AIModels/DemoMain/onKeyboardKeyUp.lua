--------------------------------------------------------------------------------
--  Handler.......... : onKeyboardKeyUp
--  Author........... : Vantile demo
--  Description...... : Arrows and WASD stop moving the camera.
--------------------------------------------------------------------------------

function DemoMain.onKeyboardKeyUp ( kKeyCode )
    if ( kKeyCode == input.kKeyUp or kKeyCode == input.kKeyW ) then this.bForward ( false )
    elseif ( kKeyCode == input.kKeyDown or kKeyCode == input.kKeyS ) then this.bBack ( false )
    elseif ( kKeyCode == input.kKeyLeft or kKeyCode == input.kKeyA ) then this.bLeft ( false )
    elseif ( kKeyCode == input.kKeyRight or kKeyCode == input.kKeyD ) then this.bRight ( false )
    end
end
